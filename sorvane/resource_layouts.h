// The binary layouts of the resources that the generator writes as raw data: the platform's
// picture, cursor, icon and message table formats, and the class library's help map, dialog
// initialisation and toolbar records. All little-endian, as the resource compiler stores them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane
{

#pragma pack(push, 2)

struct BitmapFileHeader { // in front of a .bmp file; the compiler drops it
    uint16_t type;        // "BM"
    uint32_t size;        // of the whole file
    uint16_t reserved[2]; // 0
    uint32_t bits_offset; // from the start of the file
};

struct BitmapInfoHeader {
    uint32_t size;              // 40
    int32_t width;              // in pixels
    int32_t height;             // doubled in cursor and icon images, which add the AND mask
    uint16_t planes;            // 1
    uint16_t bit_count;         // a pixel
    uint32_t compression;       // 0, none
    uint32_t image_size;        // of the pixels, or 0
    int32_t x_per_metre;        // 0, unknown
    int32_t y_per_metre;        // 0, unknown
    uint32_t colours_used;      // 0: all of bit_count's
    uint32_t colours_important; // 0: all
};

struct Rgbquad {
    uint8_t blue, green, red, reserved; // a palette entry; reserved is 0
};

struct CursorHotspot { // in front of a cursor image's bitmap
    uint16_t x;        // the hot spot, from the left
    uint16_t y;        // and from the top
};

struct GroupHeader {   // of a cursor or icon group, followed by its entries
    uint16_t reserved; // 0
    uint16_t type;     // 1 icons, 2 cursors
    uint16_t count;    // entries
};

struct CursorGroupEntry {
    uint16_t width;     // in pixels
    uint16_t height;    // doubled, as the bitmap's
    uint16_t planes;    // 1
    uint16_t bit_count; // a pixel
    uint32_t bytes;     // of the image resource
    uint16_t image;     // the image's identifier
};

struct IconGroupEntry {
    uint8_t width;      // in pixels
    uint8_t height;     // in pixels
    uint8_t colours;    // 16 for 4 bits a pixel
    uint8_t reserved;   // 0
    uint16_t planes;    // 1
    uint16_t bit_count; // a pixel
    uint32_t bytes;     // of the image resource
    uint16_t image;     // the image's identifier
};

#pragma pack(pop)

struct HelpPair {     // a help map is these, ended by {0, 0}
    uint32_t control; // a control of the dialog
    uint32_t context; // its help context number
};

struct DlgInitRecord { // followed by `length` bytes; the records end with a 16-bit 0
    uint16_t control;  // a combo box of the dialog
    uint16_t message;  // dlginit_add_string
    uint32_t length;   // of the text, its terminator included
};
constexpr uint16_t dlginit_add_string = 0x0403;

struct ToolbarHeader { // followed by `count` 16-bit command identifiers
    uint16_t version;  // 1
    uint16_t width;    // of a button picture
    uint16_t height;   // of a button picture
    uint16_t count;    // of command identifiers
};

struct MessageTableBlock {   // after a 32-bit count of blocks
    uint32_t low_id;         // the first message identifier
    uint32_t high_id;        // the last
    uint32_t entries_offset; // from the start of the resource
};

struct MessageEntryHeader { // followed by the text, padded to 4 bytes
    uint16_t length;        // of the entry, this header included
    uint16_t flags;         // 0: ANSI text
};

static_assert(sizeof(BitmapFileHeader) == 14 && offsetof(BitmapFileHeader, bits_offset) == 10);
static_assert(sizeof(BitmapInfoHeader) == 40 && offsetof(BitmapInfoHeader, image_size) == 20);
static_assert(sizeof(Rgbquad) == 4 && sizeof(CursorHotspot) == 4 && sizeof(GroupHeader) == 6);
static_assert(sizeof(CursorGroupEntry) == 14 && offsetof(CursorGroupEntry, image) == 12);
static_assert(sizeof(IconGroupEntry) == 14 && offsetof(IconGroupEntry, bytes) == 8);
static_assert(sizeof(HelpPair) == 8 && offsetof(HelpPair, context) == 4);
static_assert(sizeof(DlgInitRecord) == 8 && offsetof(DlgInitRecord, length) == 4);
static_assert(sizeof(ToolbarHeader) == 8 && offsetof(ToolbarHeader, count) == 6);
static_assert(sizeof(MessageTableBlock) == 12 && sizeof(MessageEntryHeader) == 4);

} // namespace sorvane
