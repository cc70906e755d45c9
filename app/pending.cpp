// Temporary definitions until the real handlers land; each is removed with
// the arrival of its own.

#include "app/sorvella.h"
