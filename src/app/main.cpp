// The quorvel program.
#include "app/entry.h"

int main(int argc, char* argv[]) { return quorvel::QuorvelMain(argc, argv); }
