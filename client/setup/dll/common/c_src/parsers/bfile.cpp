// Block-wise reading over the C runtime's file descriptors.
#include "client/setup/dll/common/c_src/parsers/bfile.h"

#include "client/setup/dll/common/c_src/memory/cmem.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace
{

void close_descriptor(BufferedFile *reader)
{
    if (reader->descriptor != -1)
        close(std::exchange(reader->descriptor, -1));
    reader->valid = reader->position = 0;
}

void release_file(BufferedFile *reader)
{
    close_descriptor(reader);
    cmem_free(std::exchange(reader->path, nullptr));
}

} // namespace

BufferedFile *bfile_new(BufferedFile *reader, const char *path)
{
    if (reader)
        *reader = {};
    else if ((reader = cmem_new<BufferedFile>()))
        reader->owned = true;
    else
        return nullptr;
    reader->descriptor = -1;

    if (path && !bfile_open(reader, path)) {
        bfile_close(reader);
        return nullptr;
    }
    return reader;
}

bool bfile_open(BufferedFile *reader, const char *path)
{
    release_file(reader);
    reader->line = 1;
    reader->path = cmem_strdup(path);
    if (reader->path)
        reader->descriptor = open(path, O_RDONLY | O_BINARY);
    return reader->descriptor != -1;
}

bool bfile_fill(BufferedFile *reader)
{
    if (reader->position < reader->valid)
        return true;
    if (reader->descriptor == -1)
        return false;
    reader->position = 0;
    reader->valid = read(reader->descriptor, reader->block, sizeof reader->block);
    if (reader->valid <= 0)
        close_descriptor(reader);
    return reader->valid > 0;
}

bool bfile_getc(BufferedFile *reader, char *c)
{
    if (!bfile_fill(reader))
        return false;
    *c = reader->block[reader->position++];
    if (*c == '\n')
        reader->line++;
    return true;
}

void bfile_close(BufferedFile *reader)
{
    release_file(reader);
    if (reader->owned)
        cmem_free(reader);
}
