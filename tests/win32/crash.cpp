// Ends with an access violation: a crashing test must fail the run, not hang
// in a crash debugger or exit with 0.
int main() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
