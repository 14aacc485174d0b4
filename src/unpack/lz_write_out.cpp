// Writing decoded data out of the window through the stream: the filter-aware
// write-out, and the cut of unfiltered data at the file's size.
//
// Pending invocations are walked in arrival order. Data in front of the first
// block that has started is written as it is; a complete block is copied to
// the filter machine, filtered (with any invocations chained on the same
// block), and its output is written instead; the first block that is not yet
// complete stops the write-out there, so flushedPos stays at its start until
// the rest of it is decoded.
#include "unpack/lz_decoder.h"

#include "platform/platform.h"
#include "unpack/packed_stream.h"

namespace vek {

namespace {

void put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

void LzDecoder::flushWindow() {
  writePos &= lzWindowMask;
  uint32_t border = flushedPos;
  uint32_t available = (writePos - border) & lzWindowMask;
  for (size_t i = 0; i < pendingFilters.size(); i++) {
    FilterInvocation* invocation = pendingFilters[i];
    if (invocation == nullptr) continue;
    if (invocation->nextWindow) {
      // Its block starts after the next wrap: once the window has come
      // round, the start position means what it says.
      invocation->nextWindow = false;
      continue;
    }
    uint32_t blockStart = invocation->blockStart;
    uint32_t blockLength = invocation->blockLength;
    if (((blockStart - border) & lzWindowMask) >= available) continue;  // not started yet
    if (border != blockStart) {
      writeWindowRange(border, blockStart);
      border = blockStart;
      available = (writePos - border) & lzWindowMask;
    }
    if (blockLength > available) {
      for (size_t j = i; j < pendingFilters.size(); j++) {
        if (pendingFilters[j] != nullptr) pendingFilters[j]->nextWindow = false;
      }
      flushedPos = border;
      return;
    }
    runFilterBlock(i);
    border = (blockStart + blockLength) & lzWindowMask;
    available = (writePos - border) & lzWindowMask;
  }
  writeWindowRange(border, writePos);
  flushedPos = writePos;
}

void LzDecoder::runFilterBlock(size_t index) {
  FilterInvocation* invocation = pendingFilters[index];
  const uint32_t blockStart = invocation->blockStart;
  const uint32_t blockLength = invocation->blockLength;
  const uint32_t blockEnd = (blockStart + blockLength) & lzWindowMask;
  if (blockStart < blockEnd || blockEnd == 0 || blockLength == 0) {
    machine.setMachineMemory(0, window + blockStart, blockLength);
  } else {
    uint32_t firstPart = lzWindowSize - blockStart;
    machine.setMachineMemory(0, window + blockStart, firstPart);
    machine.setMachineMemory(firstPart, window, blockEnd);
  }

  uint32_t outputStart = 0;
  uint32_t outputLength = 0;
  auto run = [&](FilterInvocation* which) {
    uint64_t written = static_cast<uint64_t>(writtenSize);
    which->initRegisters[6] = static_cast<uint32_t>(written);
    put32(which->globalData + globalWrittenLow, static_cast<uint32_t>(written));
    put32(which->globalData + globalWrittenHigh, static_cast<uint32_t>(written >> 32));
    machine.executeProgram(which);
    outputStart = which->outputStart;
    outputLength = which->outputLength;
    platform::release(which->globalData);
    platform::release(which);
  };
  run(invocation);
  pendingFilters[index] = nullptr;

  // Further filters on the same block take the previous output as their input.
  while (index + 1 < pendingFilters.size()) {
    FilterInvocation* next = pendingFilters[index + 1];
    if (next == nullptr || next->blockStart != blockStart || next->blockLength != outputLength || next->nextWindow) {
      break;
    }
    machine.setMachineMemory(0, machine.memory + outputStart, outputLength);
    run(next);
    pendingFilters[++index] = nullptr;
  }

  // Filtered output is written whole, even past the file's size.
  stream_->writeUnpacked(machine.memory + outputStart, outputLength);
  writtenSize += outputLength;
}

void LzDecoder::writeWindowRange(uint32_t start, uint32_t end) {
  if (end >= start) {
    writeCut(window + start, end - start);
  } else {
    writeCut(window + start, lzWindowSize - start);
    writeCut(window, end);
  }
}

// writtenSize counts every byte decoded for the file, so once it has passed
// fileSize nothing more is written and the decoder stops.
void LzDecoder::writeCut(const uint8_t* data, uint32_t count) {
  if (count == 0 || writtenSize >= fileSize) return;
  int64_t room = fileSize - writtenSize;
  uint32_t written = room < count ? static_cast<uint32_t>(room) : count;
  stream_->writeUnpacked(data, written);
  writtenSize += count;
}

}  // namespace vek
