// The zip container over zlib: raw deflate streams, CRC-32, and the little-
// endian headers of the zip format (local header and data for each member,
// then the central directory and its end record).
#include "read/ziparchive.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;    // "PK\3\4"
constexpr uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;  // "PK\1\2"
constexpr uint32_t END_SIGNATURE = 0x06054b50;             // "PK\5\6"
constexpr uint16_t VERSION_NEEDED = 20;                     // 2.0: deflate
constexpr uint16_t VERSION_MADE_BY = 0x0300 | 63;           // Unix, zip 6.3
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;
constexpr uint16_t FLAG_BEST_COMPRESSION = 0x0002;          // deflated at the best level
constexpr uint32_t EXTERNAL_REGULAR_0666 = 0100666u << 16;  // a regular file, rw-rw-rw-
constexpr int RAW_DEFLATE_BITS = -MAX_WBITS;                 // a raw stream: no zlib header
constexpr int DEFLATE_MEMORY_LEVEL = 8;                      // zlib's default
constexpr uint64_t ZIP32_LIMIT = 0xFFFFFFFFu;                // sizes and offsets without zip64
constexpr int MEMBERS_LIMIT = 0xFFFF;
constexpr size_t LOCAL_HEADER_BYTES = 30;  // before the name
constexpr size_t END_RECORD_BYTES = 22;    // without a comment

struct PACKED_MEMBER {
    std::string bytes;  // as the archive holds them
    uint16_t method;
    uint16_t flags;
    uint32_t crc;
    uint32_t size;
    uint32_t offset;
};

void Put16(std::vector<char>* out, uint16_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

void Put32(std::vector<char>* out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

void PutText(std::vector<char>* out, const char* text, size_t size) { out->insert(out->end(), text, text + size); }

// DOS time and date words of a local time; zip cannot date before 1980.
void DosTime(time_t mtime, uint16_t* time, uint16_t* date) {
    tm local{};
    if (localtime_r(&mtime, &local) == nullptr || local.tm_year < 80) {
        *time = 0;
        *date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    *date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

bool Deflate(const std::string& data, std::string* packed, std::string* reason) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, RAW_DEFLATE_BITS, DEFLATE_MEMORY_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        *reason = "zlib could not start deflating";
        return false;
    }
    packed->resize(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed->data());
    stream.avail_out = static_cast<uInt>(packed->size());
    const int result = deflate(&stream, Z_FINISH);
    packed->resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        *reason = "zlib could not deflate";
        return false;
    }
    return true;
}

// The member as the archive holds it: deflated, or stored when deflating
// saves nothing.
bool Pack(const std::string& data, PACKED_MEMBER* member, std::string* reason) {
    member->crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()),
                                              static_cast<uInt>(data.size())));
    member->size = static_cast<uint32_t>(data.size());
    if (!Deflate(data, &member->bytes, reason)) {
        return false;
    }
    member->method = METHOD_DEFLATED;
    member->flags = FLAG_BEST_COMPRESSION;
    if (member->bytes.size() >= data.size()) {
        member->bytes = data;
        member->method = METHOD_STORED;
        member->flags = 0;
    }
    return true;
}

// The fields that the local and the central header share, from the version
// needed to the extra field's length.
void PutCommonFields(std::vector<char>* out, const PACKED_MEMBER& member, const char* name, uint16_t time,
                     uint16_t date) {
    Put16(out, VERSION_NEEDED);
    Put16(out, member.flags);
    Put16(out, member.method);
    Put16(out, time);
    Put16(out, date);
    Put32(out, member.crc);
    Put32(out, static_cast<uint32_t>(member.bytes.size()));
    Put32(out, member.size);
    Put16(out, static_cast<uint16_t>(std::strlen(name)));
    Put16(out, 0);  // no extra field
}

}  // namespace

bool MakeZipArchive(const ZIP_MEMBER* members, int count, time_t mtime, std::vector<char>* out,
                    std::string* reason) {
    if (count > MEMBERS_LIMIT) {
        *reason = "more members than a zip archive holds without zip64";
        return false;
    }
    uint16_t time = 0;
    uint16_t date = 0;
    DosTime(mtime, &time, &date);
    std::vector<PACKED_MEMBER> packed(static_cast<size_t>(count));
    out->clear();
    for (int i = 0; i < count; ++i) {
        PACKED_MEMBER& member = packed[size_t(i)];
        if (members[i].data->size() > ZIP32_LIMIT || !Pack(*members[i].data, &member, reason)) {
            *reason = std::string("member ") + members[i].name + ": " +
                      (members[i].data->size() > ZIP32_LIMIT ? "4 GiB or more" : *reason);
            return false;
        }
        const size_t nameSize = std::strlen(members[i].name);
        if (out->size() + LOCAL_HEADER_BYTES + nameSize + member.bytes.size() > ZIP32_LIMIT) {
            *reason = "the archive would reach 4 GiB";
            return false;
        }
        member.offset = static_cast<uint32_t>(out->size());
        Put32(out, LOCAL_HEADER_SIGNATURE);
        PutCommonFields(out, member, members[i].name, time, date);
        PutText(out, members[i].name, nameSize);
        PutText(out, member.bytes.data(), member.bytes.size());
    }
    const uint64_t directory = out->size();
    for (int i = 0; i < count; ++i) {
        const PACKED_MEMBER& member = packed[size_t(i)];
        Put32(out, CENTRAL_HEADER_SIGNATURE);
        Put16(out, VERSION_MADE_BY);
        PutCommonFields(out, member, members[i].name, time, date);
        Put16(out, 0);  // no comment
        Put16(out, 0);  // on disk 0
        Put16(out, 0);  // no internal attributes
        Put32(out, EXTERNAL_REGULAR_0666);
        Put32(out, member.offset);
        PutText(out, members[i].name, std::strlen(members[i].name));
    }
    const uint64_t directorySize = out->size() - directory;
    if (out->size() + END_RECORD_BYTES > ZIP32_LIMIT) {
        *reason = "the archive would reach 4 GiB";
        return false;
    }
    Put32(out, END_SIGNATURE);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // the directory's disk
    Put16(out, static_cast<uint16_t>(count));
    Put16(out, static_cast<uint16_t>(count));
    Put32(out, static_cast<uint32_t>(directorySize));
    Put32(out, static_cast<uint32_t>(directory));
    Put16(out, 0);  // no comment
    return true;
}
