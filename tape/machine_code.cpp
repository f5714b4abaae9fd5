#include "tape/machine_code.h"

#include <algorithm>
#include <iterator>

namespace tape {
namespace {

// A record's five bytes before its own: the marker, then two big-endian words.
void PutRecordFields(std::vector<std::uint8_t>& payload, std::uint8_t marker, std::uint16_t first,
                     std::uint16_t second) {
  const std::uint8_t fields[kCodeRecordHeaderLength] = {marker, static_cast<std::uint8_t>(first >> 8),
                                                        static_cast<std::uint8_t>(first),
                                                        static_cast<std::uint8_t>(second >> 8),
                                                        static_cast<std::uint8_t>(second)};
  payload.insert(payload.end(), std::begin(fields), std::end(fields));
}

// The records that a stretch of `length` bytes takes: one at least.
std::size_t RecordsOf(std::size_t length) {
  return std::max<std::size_t>(1, (length + kLongestCodeRecord - 1) / kLongestCodeRecord);
}

}  // namespace

void CodeMapReader::Take(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    switch (state_) {
      case State::kDone:
        if (map_.end == CodeEnd::kEndRecord) map_.trailingBytes += bytes.size();
        offset_ += bytes.size();
        return;
      case State::kBytes: {
        const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(bytesLeft_, bytes.size()));
        bytesLeft_ -= skipped;
        offset_ += skipped;
        bytes = bytes.subspan(skipped);
        if (bytesLeft_ == 0) state_ = State::kMarker;
        break;
      }
      case State::kMarker:
        if (bytes[0] != kCodeRecordMarker && bytes[0] != kCodeEndMarker) {
          map_.end = CodeEnd::kBadMarker;
          map_.badMarker = bytes[0];
          map_.endOffset = offset_;
          state_ = State::kDone;
          break;
        }
        map_.endOffset = offset_;
        fieldsRead_ = 0;
        state_ = State::kFields;
        [[fallthrough]];
      case State::kFields: {
        const std::size_t taken = std::min(kCodeRecordHeaderLength - fieldsRead_, bytes.size());
        std::copy_n(bytes.begin(), taken, fields_ + fieldsRead_);
        fieldsRead_ += taken;
        offset_ += taken;
        bytes = bytes.subspan(taken);
        if (fieldsRead_ < kCodeRecordHeaderLength) break;
        const auto word = [this](std::size_t at) { return static_cast<std::uint16_t>(fields_[at] << 8 | fields_[at + 1]); };
        if (fields_[0] == kCodeEndMarker) {
          map_.end = CodeEnd::kEndRecord;
          map_.endLength = word(1);
          map_.exec = word(3);
          state_ = State::kDone;
          break;
        }
        const CodeRecord record{.load = word(3), .length = word(1), .offset = offset_};
        if (map_.records.size() < kept_) map_.records.push_back(record);
        map_.last = record;
        ++map_.recordCount;
        bytesLeft_ = record.length;
        state_ = bytesLeft_ > 0 ? State::kBytes : State::kMarker;
        break;
      }
    }
  }
}

const CodeMap& CodeMapReader::Finish() {
  if (state_ == State::kFields || state_ == State::kBytes) map_.end = CodeEnd::kCutRecord;
  if (state_ == State::kBytes) map_.missingBytes = bytesLeft_;
  if (state_ == State::kFields) {
    map_.cutInFields = true;
    map_.cutEndRecord = fields_[0] == kCodeEndMarker;
  }
  if (state_ == State::kMarker) {
    map_.end = CodeEnd::kNoEndRecord;
    map_.endOffset = offset_;
  }
  return map_;
}

CodeMap MapMachineCode(std::span<const std::uint8_t> payload) {
  CodeMapReader reader;
  reader.Take(payload);
  return reader.Finish();
}

CodeForm CodeFormOf(std::span<const std::uint8_t> bytes, CodeMap* map) {
  if (bytes.size() >= 2 && bytes[0] == 'S' && bytes[1] >= '0' && bytes[1] <= '9') return CodeForm::kSRecords;
  if (!bytes.empty() && bytes[0] == ':') return CodeForm::kIntelHex;
  CodeMap read = MapMachineCode(bytes);
  if (read.end != CodeEnd::kEndRecord || read.endLength != 0 || read.trailingBytes != 0) return CodeForm::kOther;
  if (map != nullptr) *map = std::move(read);
  return CodeForm::kMachineForm;
}

std::vector<std::uint8_t> EncodeMachineCode(std::span<const CodeStretch> stretches, std::uint16_t exec) {
  std::size_t size = kCodeRecordHeaderLength;  // the end record
  for (const CodeStretch& stretch : stretches) {
    size += stretch.bytes.size() + RecordsOf(stretch.bytes.size()) * kCodeRecordHeaderLength;
  }
  std::vector<std::uint8_t> payload;
  payload.reserve(size);
  for (const CodeStretch& stretch : stretches) {
    std::span<const std::uint8_t> rest = stretch.bytes;
    std::uint32_t load = stretch.load;
    do {
      const std::span<const std::uint8_t> record = rest.first(std::min(rest.size(), kLongestCodeRecord));
      PutRecordFields(payload, kCodeRecordMarker, static_cast<std::uint16_t>(record.size()),
                      static_cast<std::uint16_t>(load));
      payload.insert(payload.end(), record.begin(), record.end());
      load += static_cast<std::uint32_t>(record.size());
      rest = rest.subspan(record.size());
    } while (!rest.empty());
  }
  PutRecordFields(payload, kCodeEndMarker, 0, exec);
  return payload;
}

}  // namespace tape
