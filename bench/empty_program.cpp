// The baseline of program/lortest: a process that starts and exits at once,
// linked statically, so that the benchmark can set the whole program's time
// beside what starting any process costs on this machine.
int main() { return 0; }
