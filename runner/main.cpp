#include "runner/runner_main.h"

int main(int argc, char** argv) { return ovrunner::runnerMain(argc, argv); }
