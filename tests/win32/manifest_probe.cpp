// A program holding only the application's resources, read by the manifest
// test as a data file (it is never started: it asks for administrator rights).
int main() { return 0; }
