/*
 * Builds the optimiser's failures and turns them into the text shown to users. Failures with no
 * kind of their own, such as a CRC mismatch or lack of memory, are stored as `Other` with a
 * finished message, while the remaining kinds get their wording only in `optimiser_error_text`.
 */
#include "png/optimise/errors.h"

#include <utility>

namespace imgbind::png::optimise {

// Stores just the chunk's name; the sentence around it is added when the text is made.
Failure<OptimiserError> chunk_missing(std::string name) {
  return Failure<OptimiserError>{OptimiserError{OptimiserErrorKind::ChunkMissing, std::move(name)}};
}

Failure<OptimiserError> other_error(std::string text) {
  return Failure<OptimiserError>{OptimiserError{OptimiserErrorKind::Other, std::move(text)}};
}

Failure<OptimiserError> crc_mismatch(const std::string& chunk_name) {
  return other_error("CRC Mismatch in " + chunk_name + " chunk; May be recoverable by using --fix");
}

// Has no kind of its own, so callers can tell it from other `Other` errors only by its text.
Failure<OptimiserError> out_of_memory() { return other_error("Memory limit exceeded"); }

std::string optimiser_error_text(const OptimiserError& e) {
  switch (e.kind) {
    case OptimiserErrorKind::NotPng:
      return "Invalid header detected; Not a PNG file";
    case OptimiserErrorKind::InvalidData:
      return "Invalid data found; unable to read PNG file";
    case OptimiserErrorKind::TruncatedData:
      return "Missing data in the file; the file is truncated";
    case OptimiserErrorKind::ApngNotSupported:
      return "APNG files are not (yet) supported";
    case OptimiserErrorKind::ApngOutOfOrder:
      return "APNG chunks are out of order";
    case OptimiserErrorKind::C2paManifest:
      return "The image contains C2PA manifest that would be invalidated by any file changes";
    case OptimiserErrorKind::ChunkMissing:
      return "Chunk " + e.name + " missing or empty";
    case OptimiserErrorKind::InvalidDepthForType:
      return "Invalid bit depth " + std::to_string(e.first) + " for color type " +
             std::to_string(e.second);
    case OptimiserErrorKind::InvalidDataLength:
      // With `first` 10 and `second` 12 this reads "Data length 10 does not match the expected
      // length 12", so swapping the two would reverse the meaning.
      return "Data length " + std::to_string(e.first) + " does not match the expected length " +
             std::to_string(e.second);
    case OptimiserErrorKind::DeflatedDataTooLong:
      return "deflated data too long";
    case OptimiserErrorKind::TimedOut:
      return "timed out";
    case OptimiserErrorKind::Other:
      return e.name;
  }
  // Reached only if `kind` holds a value outside the enumerators; the switch has no default, which
  // lets compilers warn about a newly added kind.
  return e.name;
}

}  // namespace imgbind::png::optimise
