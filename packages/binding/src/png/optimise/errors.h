/*
 * Defines the error value that optimiser steps return through `OptResult`. Its `kind` decides
 * which of the other fields carry meaning, and `optimiser_error_text` reads them on that basis.
 */
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace imgbind::png::optimise {

enum class OptimiserErrorKind : uint8_t {
  NotPng,
  InvalidData,
  TruncatedData,
  ApngNotSupported,
  ApngOutOfOrder,
  C2paManifest,
  ChunkMissing,         // `name`
  InvalidDepthForType,  // `first` = depth, `second` = colour type
  InvalidDataLength,    // `first` = actual, `second` = expected
  DeflatedDataTooLong,
  TimedOut,
  Other,  // `name` is the whole text
};

struct OptimiserError {
  OptimiserErrorKind kind = OptimiserErrorKind::Other;
  std::string name;
  uint64_t first = 0;
  uint64_t second = 0;
};

template <class T>
using OptResult = Result<T, OptimiserError>;

// For kinds that need no details. The name stays empty and both numbers 0, so `ChunkMissing` and
// `Other` should come from the helpers below, which fill in the name.
inline Failure<OptimiserError> opt_fail(OptimiserErrorKind kind) {
  return Failure<OptimiserError>{OptimiserError{kind, {}, 0, 0}};
}
Failure<OptimiserError> chunk_missing(std::string name);
Failure<OptimiserError> other_error(std::string text);
Failure<OptimiserError> crc_mismatch(const std::string& chunk_name);
Failure<OptimiserError> out_of_memory();

std::string optimiser_error_text(const OptimiserError& error);

}  // namespace imgbind::png::optimise
