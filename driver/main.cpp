// The program's entry: runs the test once and ends.
#include "driver/run.h"

int main() { runTest(); }
