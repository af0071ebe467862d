// Saves its second argument as the file its first names, through the client's whole-file
// write, so that a test can watch a save from outside its process: under a preloaded library
// or a file size limit. Ends with 0 when the write reported the file saved, 1 when it did not.

#include "platform/atomic_file.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        return 2;
    }
    return vozor::platform::write_file_atomically(argv[1], argv[2], 0600) ? 0 : 1;
}
