// Records and golden bytes of the connection-request codecs, shared by their tests, their fuzz
// seeds and the benchmark. The golden bytes are written out by hand from the wire tables; the
// records that go with them hold literal texts (writers only read them).
#pragma once

#include "asf/asf.h"
#include "asf/connreq.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codec_test
{

inline std::vector<uint8_t> hex(const char *text)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (const char *c = text; *c; ++c) {
        int v;
        if (*c >= '0' && *c <= '9')
            v = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            v = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            v = *c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline char *text(const char *literal)
{
    return const_cast<char *>(literal);
}

// Item 104: request type 1, flags 0x801, S "ab", A missing, B empty, K "k", H and G missing.
struct ServerAddress {
    asf_addr_server_part part{1, 0x801, {text("ab"), nullptr, text(""), text("k"), nullptr, nullptr}};
    asf_conninfo_addr address{ASF_ADDR_SERVER, {&part}};
};
inline const char *ITEM_104 = "0068 0001 00000801 0003 616200 0000 000100 00026b00 0000 0000";

// Item 103: the texts "x" and "".
struct TextsAddress {
    char *texts[2] = {text("x"), text("")};
    asf_addr_client_part part{1, 2, texts, nullptr, {}, 0, 0, 0, 0};
    asf_conninfo_addr address{ASF_ADDR_CLIENT, {&part}};
};
inline const char *ITEM_103 = "0067 0002 0002 7800 0001 00";

// Item 102: raw 01..06, a 7, b 8, c 9, triples {5, "hi"} and {6, none}.
struct TriplesAddress {
    uint8_t hi[3] = {'h', 'i', 0};
    asf_addr_triple triples[2] = {{5, 2, hi}, {6, 0, nullptr}};
    asf_addr_client_part part{2, 2, nullptr, triples, {1, 2, 3, 4, 5, 6}, 7, 8, 9, 0};
    asf_conninfo_addr address{ASF_ADDR_CLIENT, {&part}};
};
inline const char *ITEM_102 = "0066 010203040506 0007 0008 0009 0002 0005 0002 6869 0006 0000";

// Item 105: the bytes AA BB CC.
struct OpaqueAddress {
    uint8_t bytes[4] = {0xaa, 0xbb, 0xcc, 0};
    asf_addr_opaque_part part{3, bytes};
    asf_conninfo_addr address{ASF_ADDR_OPAQUE, {&part}};
};
inline const char *ITEM_105 = "0069 0003 aabbcc";

// Item 106: A=1.
struct Environment {
    char *names[1] = {text("A")};
    char *values[1] = {text("1")};
    asf_env_list list{1, names, values};
};
inline const char *ITEM_106 = "006a 0001 00024100 00023100";

// Items 107 and 116: words 1, 2, 3, host "h", no computer name, directory "", user 100, group 200.
inline asf_process_identity identity()
{
    asf_process_identity id{};
    id.first_word = 1;
    id.thread_id = 2;
    id.third_word = 3;
    id.host_name = text("h");
    id.current_dir = text("");
    id.uid = 100;
    id.gid = 200;
    return id;
}
inline const char *ITEMS_107_116 = "006b 00000001 00000002 00000003 00026800 0000 000100 0074 0008 00000064 000000c8";

// A service record with every element filled.
inline asf_conninfo service()
{
    asf_conninfo s{};
    memcpy(s.service_name, "brontak", 8);
    s.texts[0] = text("t1");
    s.texts[1] = text("t2");
    s.texts[2] = text("t3");
    s.words[0] = 1;
    s.words[1] = 2;
    s.words[2] = 3;
    s.identity = {1, text("u"), text("p"), {0, 0}};
    s.name = {"mw", 61, "soctcp", 1, 0};
    return s;
}
inline const char *BODY_FIXED = "0065 01020304 0006 494545454900 006c 6272 6f6e 7461 6b00 0000 0000"
                                "0003 743100 0003 743200 0003 743300 00000001 00000002 00000003"
                                "0001 00027500 00027000"
                                "6d77000000000000 0000003d 736f637463700000 00000001";
constexpr uint32_t REQUEST_WORD = 0x01020304;

// The body with the server-form address, A=1 and the identity, then the end tag.
inline std::vector<uint8_t> golden_body()
{
    return hex(BODY_FIXED) + hex(ITEM_104) + hex(ITEM_106) + hex(ITEMS_107_116) + hex("007f");
}

// Old replies.
inline const char *OLD_SUCCESS = "000f 0102 000000000000000000000000 000c";
inline const char *OLD_ERROR_TEXT = "000d 0191 0005 0003 0004 61626300 000c";
inline const char *OLD_ERROR_ODD = "000d 0191 0005 0003 0003 626300 00 000c";
inline const char *OLD_ERROR_PLAIN = "000d 0064 0000 00000000 000c";
inline const char *OLD_TEXT_LIST = "0003 61626300 ffff 0002 6465";

// Packet 109 of the line fixture below: request word, name record, words, service name, t3,
// request type 5, flags 3, S "svc", the identity, the end tag.
inline std::vector<uint8_t> golden_packet()
{
    return hex("006d 01020304 6d77000000000000 0000003d 736f637463700000 00000001"
               "00000001 00000002 00000003 6272 6f6e 7461 6b00 0000 0000 0003 743300"
               "0005 00000003 0004 73766300") +
           hex(ITEMS_107_116) + hex("007f");
}

// The address part of the line fixture: -rsrv, S "svc".
struct LineAddress {
    asf_addr_server_part part{5, 3, {text("svc"), text("srv"), nullptr, nullptr, nullptr, nullptr}};
    asf_conninfo_addr address{ASF_ADDR_SERVER, {&part}};
};

// The records that a reader fills, freed on scope exit.
struct ReadRecords {
    uint32_t request_word = 99;
    asf_conninfo *service = nullptr;
    asf_conninfo_addr *address = nullptr;
    asf_env_list *env = nullptr;
    asf_process_identity identity{};
    asf_float_format format{};

    ReadRecords() = default;
    ReadRecords(const ReadRecords &) = delete;
    ~ReadRecords()
    {
        asf_free_conninfo_main(ASF_CODEC_POOL, service);
        asf_free_conninfo_addr(ASF_CODEC_POOL, address);
        asf_free_env_list(ASF_CODEC_POOL, env);
        asf_free_identity(ASF_CODEC_POOL, &identity);
    }
};

inline std::string bytes_text(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace codec_test
