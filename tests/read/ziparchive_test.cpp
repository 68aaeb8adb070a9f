// The session file's zip container against libzip, the library that wrote
// it before: for the same members and date the archive is libzip's byte for
// byte, and libzip reads every member back with its CRC checked.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "read/ziparchive.h"

namespace {

// Each case's members go through two writers with the same date: MakeZipArchive, and
// LibzipArchive, which has libzip build an archive in memory. The two byte vectors are compared
// whole, then the bytes from MakeZipArchive go through LibzipMembers, and the names and contents
// that come out are compared with what went in. Noise and Floats supply contents that compress
// badly and well, the same on every run.
constexpr time_t DATE = 1767519034;  // 2026-01-04 09:30:34 UTC: an even second, as DOS times are

// Owns the contents, since both writers are handed pointers into data; the list must outlive the
// archive being made.
struct NAMED {
    const char* name;
    std::string data;
};

// The archive libzip makes of members, each dated DATE.
std::vector<char> LibzipArchive(const std::vector<NAMED>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    zip_error_fini(&error);
    // zip_close gives up the archive's reference to the buffer, so a second one is taken here to
    // keep the finished bytes readable; zip_source_free below drops it.
    zip_source_keep(buffer);
    for (const NAMED& member : members) {
        // The 0 leaves the memory with the caller. libzip reads it only in zip_close, so members
        // must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, member.name, source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0);
        // Without a set time, the entry would carry the time of the run and the archives could not
        // match.
        EXPECT_EQ(zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), DATE, 0), 0);
    }
    // The compressing and writing happen here; only after it does the buffer's size mean the whole
    // archive.
    EXPECT_EQ(zip_close(archive), 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    EXPECT_EQ(zip_source_stat(buffer, &stat), 0);
    std::vector<char> bytes(stat.size);
    EXPECT_EQ(zip_source_open(buffer), 0);
    EXPECT_EQ(zip_source_read(buffer, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// Each member's name and contents as libzip reads them out of bytes, in order.
std::vector<std::pair<std::string, std::string>> LibzipMembers(std::vector<char>* bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
    // ZIP_CHECKCONS makes the open fail if the local headers and the central directory disagree.
    zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    zip_error_fini(&error);
    std::vector<std::pair<std::string, std::string>> members;
    if (archive == nullptr) {
        // A failed open does not take over the source, so it is freed here; after a successful one
        // zip_discard releases it.
        zip_source_free(source);
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        EXPECT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat), 0);
        std::string data(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr);
        // Reading to the end is where libzip checks the CRC.
        EXPECT_EQ(zip_fread(file, data.data(), stat.size + 1), static_cast<zip_int64_t>(stat.size)) << stat.name;
        zip_fclose(file);
        members.emplace_back(stat.name, data);
    }
    zip_discard(archive);
    return members;
}

std::string Noise(size_t size) {
    // The fixed seed gives the same bytes in every run.
    std::mt19937 random(305);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::string Floats(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        // Runs from -2.00 to 1.98 in steps of 0.02 and repeats every 200 values, or 800 bytes,
        // which gives deflate long matches to find.
        const float volts = static_cast<float>(i % 200) * 0.02f - 2.0f;
        char four[4];
        std::memcpy(four, &volts, sizeof four);
        bytes.append(four, sizeof four);
    }
    return bytes;
}

TEST(ZipArchive, IsLibzipsArchiveByteForByteAndReadsBack) {
    const struct {
        const char* title;
        std::vector<NAMED> members;
    } cases[] = {
        {"a session of one channel",
         {{"version", "2"}, {"metadata", "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=9990 Hz\n"},
          {"analog-1-1-1", Floats(1024)}}},
        {"a session of two channels",
         {{"version", "2"}, {"metadata", std::string(100, 'm')}, {"analog-1-1-1", Floats(1024)},
          {"analog-1-2-1", Floats(1024).substr(4) + Floats(1)}}},
        {"an empty member", {{"empty", ""}}},
        {"data that deflating does not shrink: stored", {{"noise", Noise(4096)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<ZIP_MEMBER> members;
        for (const NAMED& member : c.members) {
            // The member points at the string inside c.members, not at a copy, and c.members
            // outlives the call.
            members.push_back(ZIP_MEMBER{member.name, &member.data});
        }
        std::vector<char> bytes;
        std::string reason;
        ASSERT_TRUE(MakeZipArchive(members.data(), int(members.size()), DATE, &bytes, &reason)) << reason;
        EXPECT_EQ(bytes, LibzipArchive(c.members));
        const auto back = LibzipMembers(&bytes);
        // Stops the case on a wrong count, since the loop indexes c.members by the positions in
        // back.
        ASSERT_EQ(back.size(), c.members.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].first, c.members[i].name);
            EXPECT_EQ(back[i].second, c.members[i].data) << c.members[i].name;
        }
    }
}

}  // namespace
