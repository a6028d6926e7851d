// Process entry: nothing of the program runs before run().
#include "shell/run.h"

int main(int argc, char** argv) { solvane::shell::run(argc, argv); }
