// The packed line records: any group of records (addresses, lengths, time
// stamps, endings read from the input) comes back exactly, and any bytes read
// as a block give records only from within the block's declared size.
// Input: 17-byte records (address delta, length, time, flags).
#include "fuzz_check.h"
#include "model/record_block.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using quillon::RespRecord;

template <typename T>
T take(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace rb = quillon::record_block;
    // Raw bytes as a block: read only when it claims no more than it has.
    if (size >= rb::Reader::kHeaderBytes) {
        const rb::Reader raw(reinterpret_cast<const char*>(data));
        if (raw.size() <= size) {
            for (std::size_t i = 0; i < raw.count(); ++i) {
                (void)raw.at(i);
            }
        }
    }

    constexpr std::size_t kRecordBytes = 17;
    std::vector<RespRecord> records;
    std::uint64_t at = 0x10000;
    for (std::size_t off = 0; off + kRecordBytes <= size && records.size() < 1024;
         off += kRecordBytes) {
        const std::uint8_t* p = data + off;
        const auto delta = std::uint64_t(take<std::uint16_t>(p));
        const auto length = std::uint64_t(take<std::uint32_t>(p + 2)) & 0xffffff;
        const auto time = take<std::int64_t>(p + 6);
        const unsigned flags = p[14] & 7;
        // Mostly following each other, sometimes apart (the first bit of p[15]).
        at += (p[15] & 1) ? delta * 4096 : 0;
        RespRecord rec{
            reinterpret_cast<const char*>(std::uintptr_t(at)), time,
            (length & RespRecord::kLengthMask) | (std::uint64_t(flags) << RespRecord::kFlagShift)};
        if (p[16] & 1) {
            rec.data = nullptr;
            rec.lengthAndFlags &= ~RespRecord::kLengthMask;  // an empty line
        } else {
            at += length;
        }
        records.push_back(rec);
    }
    std::vector<char> block(rb::encodedSize(records));
    FUZZ_CHECK(rb::encode(records, block.data()) == block.size());
    const rb::Reader reader(block.data());
    FUZZ_CHECK(reader.count() == records.size());
    FUZZ_CHECK(reader.size() == block.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RespRecord got = reader.at(i);
        const RespRecord& want = records[i];
        FUZZ_CHECK(got.length() == want.length());
        FUZZ_CHECK(want.length() == 0 || got.data == want.data);
        FUZZ_CHECK(got.timestampUs == want.timestampUs);
        FUZZ_CHECK(got.lineEnding() == want.lineEnding());
        FUZZ_CHECK(got.isCommand() == want.isCommand());
    }
    return 0;
}
