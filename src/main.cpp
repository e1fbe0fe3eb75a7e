/*
 * Entry point: hands control to run, which never returns.
 */
#include "lib/run.hpp"

int main() { vardello::run(); }
