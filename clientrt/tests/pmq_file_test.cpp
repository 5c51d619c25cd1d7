#include "clientrt/tests/product_tree.h"
#include "testsupport/mutator.h"

using namespace std::string_literals;

namespace
{

class PmqFile : public testing::Test
{
protected:
    ~PmqFile() override { pmq_close(file); }

    int32_t open(const std::string &image)
    {
        pmq_close(file);
        test::write_file(path_, image);
        return pmq_open(file, path_.c_str());
    }

    // The text, or the error code in digits.
    std::string read(int32_t number)
    {
        char text[64];
        int32_t length;
        const int32_t result = pmq_read(file, number, text, sizeof text, length);
        return result == 0 ? text : std::to_string(result);
    }

    pmq_file file{};

private:
    const test::TempDir dir_;
    const std::string path_ = dir_ / "test.pmq";
};

// Every third number, half of them negative.
pmq_texts spaced_texts(int count)
{
    pmq_texts texts;
    for (int i = 0; i < count; i++)
        texts[3 * (i - count / 2)] = "text " + std::to_string(i) + "\n";
    return texts;
}

TEST_F(PmqFile, ReadsHandWrittenFilesOfBothFormats)
{
    ASSERT_EQ(open("\xFEh\0\2"
                   "\xFB\x35\0\2\0\0\0\x17"
                   "\0\1\0\3\0\0\0\x14"
                   "hi\nx\n"s),
              0);
    EXPECT_EQ(read(-1227), "x\n");
    EXPECT_EQ(read(1), "hi\n");
    EXPECT_EQ(read(0x10001), "-1228");

    ASSERT_EQ(open("\xFEi\0\1"
                   "\0\1\x11\x70\0\3\0\0\0\x0E"
                   "hi\n"s),
              0);
    EXPECT_EQ(read(70000), "hi\n");
}

TEST_F(PmqFile, FindsEveryEntryAndNothingBetweenThem)
{
    for (const char format : {'h', 'i'})
        for (const int count : {0, 1, 7, 8, 9, 10, 17, 50}) {
            const pmq_texts texts = spaced_texts(count);
            ASSERT_EQ(open(pmq_image(format, texts)), 0);
            // Jumping from end to end defeats the block that is kept between lookups.
            for (int distance = 2 * count + 1; distance >= 0; distance--)
                for (const int number : {distance, -distance})
                    ASSERT_EQ(read(number), texts.contains(number) ? texts.at(number) : "-1228")
                        << format << ' ' << count << ' ' << number;
        }
}

TEST_F(PmqFile, SearchesTheLargestIndex)
{
    const pmq_texts texts = spaced_texts(INT16_MAX);
    ASSERT_EQ(open(pmq_image('i', texts)), 0);
    EXPECT_EQ(read(texts.rbegin()->first), "text 32766\n");
    EXPECT_EQ(read(texts.begin()->first), "text 0\n");
    EXPECT_EQ(read(INT32_MAX), "-1228");
}

TEST_F(PmqFile, RefusesDamage)
{
    const std::string good = pmq_image('h', {{1, "one\n"}});
    const struct {
        size_t offset;
        std::string bytes;
        int32_t open_result;
    } cases[] = {
        {0, "\xFF", -1229},
        {1, "j", -1229},
        {2, "\xFF\xFF", -1231},
        {2, "\0\2"s, -1231}, // count
        {6, "\xFF\xFC", 0},
        {6, "\0\5"s, 0}, // length
        {8, "\xFF\xFF\xFF\xFF", 0},
        {8, "\x7F\xFF\xFF\xFF", 0}, // offset
        {15, "!", 0},               // newline
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        ASSERT_EQ(open(std::string(good).replace(c.offset, c.bytes.size(), c.bytes)),
                  c.open_result);
        if (c.open_result == 0)
            EXPECT_EQ(read(1), "-1231");
        else
            EXPECT_EQ(file.stream, nullptr);
    }
    EXPECT_EQ(open("\xFEh"), -1229);
}

TEST_F(PmqFile, SurvivesMutatedFiles)
{
    const pmq_texts texts = spaced_texts(20);
    const std::string images[] = {pmq_image('h', texts), pmq_image('i', texts)};
    test::Mutator mutator;
    for (int round = test::fuzz_rounds(400); round > 0; round--) {
        if (open(mutator.mutate(images[round % 2])) != 0)
            continue;
        for (const auto &[number, text] : texts) {
            std::vector<char> buffer(1 + mutator.below(16), 'x');
            int32_t length;
            const int32_t result = pmq_read(file, number, buffer.data(), buffer.size(), length);
            if (result == ERR_MSG_NOT_FOUND || result == ERR_MSG_DAMAGED)
                continue;
            ASSERT_EQ(result, length < std::ssize(buffer) ? 0 : ERR_MSG_TRUNCATED);
            ASSERT_EQ(buffer.at(std::min<size_t>(length, buffer.size() - 1)), '\0');
        }
    }
}

} // namespace
