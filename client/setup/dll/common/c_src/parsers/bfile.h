// The scanner's buffered file reader. Files are read as they are, without newline translation.
#pragma once

struct BufferedFile {
    bool owned;       // allocated by bfile_new
    int descriptor;   // -1 when closed
    char *path;       // a copy, from cmem_strdup
    char block[4096]; // the part of the file read last
    int valid;        // bytes in the block
    int position;     // of the next byte in the block
    int line;         // of the next byte, from 1
};

// Initialises the reader, or allocates one when given null, and opens the path if there is one.
// Null when either fails.
BufferedFile *bfile_new(BufferedFile *reader, const char *path);

// Opens the path in place of the reader's previous file.
bool bfile_open(BufferedFile *reader, const char *path);

// True while the block has unread bytes or can be refilled. Closes the file at its end.
bool bfile_fill(BufferedFile *reader);

// False at the end of the file.
bool bfile_getc(BufferedFile *reader, char *c);

// Releases the file, and the reader itself when bfile_new allocated it.
void bfile_close(BufferedFile *reader);
