#pragma once

// The definitions of `Wave::writeKind` and `Wave::readKind`, for the sources
// of the wave kinds (each instantiates them for both stream classes).

#include <utility>

#include "swcore/host/HostServices.h"
#include "swcore/host/SwWorkspace.h"
#include "swcore/waves/FieldIo.h"
#include "swcore/waves/Wave.h"

namespace vantor {

/// Whether a kind's record in creation mode `mode` carries the animation
/// records of its table; a kind may keep them out of some modes' records
/// (`static bool streamsRecords(char mode)`), all others carry them.
template <typename Kind>
bool kindStreamsRecords(const Kind& kind, char mode) {
  if constexpr (requires { kind.streamsRecords(mode); }) {
    return kind.streamsRecords(mode);
  } else {
    return true;
  }
}

template <typename Kind, typename Stream>
bool Wave::writeKind(const Kind& kind, Stream& stream) {
  bool ok = kind.Wave::writeToT(stream);
  auto fields = kind.currentFields();
  auto io = FieldIo<Stream>::writer(stream);
  ok = kind.streamFields(io, fields) && ok;
  if (kindStreamsRecords(kind, kind.getMode())) ok = writeBoundFieldRecords(stream, kind.boundFields()) && ok;
  if constexpr (requires { kind.streamTail(io, fields); }) ok = kind.streamTail(io, fields) && ok;
  return ok && stream.good();
}

template <typename Kind, typename Stream>
bool Wave::readKind(Kind& kind, Stream& stream) {
  const std::int32_t version = lookupWorkspace().fileVersion;
  WaveEnvelope envelope;
  auto fields = kind.currentFields();
  auto io = FieldIo<Stream>::reader(stream, version);
  StagedFieldRecords records;
  bool read = kind.readEnvelopeT(stream, envelope) && kind.streamFields(io, fields) &&
              (version < kVersionAnimation || !kindStreamsRecords(kind, envelope.mode) ||
               records.read(stream, kind.boundFields()));
  if constexpr (requires { kind.streamTail(io, fields); }) read = read && kind.streamTail(io, fields);
  if (!read) {
    stream.setFailed();
    return false;
  }
  kind.applyEnvelope(std::move(envelope));
  kind.commitFields(std::move(fields));
  records.apply();
  return true;
}

}  // namespace vantor
