// From an interface pointer to the record that embeds the interface.
//
// Each record header names, once, where each of its embedded interfaces lies:
//
//   template <>
//   inline constexpr UINTN RecordOffset<&TERMINAL_DEVICE::SimpleTextOutput> =
//       offsetof(TERMINAL_DEVICE, SimpleTextOutput);
//
// and every protocol member then finds its record with
//
//   TERMINAL_DEVICE* Terminal = RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This);
#pragma once

#include "include/uefi/base.h"

inline constexpr UINTN RECORD_OFFSET_UNKNOWN = ~static_cast<UINTN>(0);

// Position of an embedded interface inside its record; specialised by the record's
// header for each interface that members convert from.
template <auto Member>
inline constexpr UINTN RecordOffset = RECORD_OFFSET_UNKNOWN;

template <class T>
struct RecordMemberTraits;

template <class Record_, class Field_>
struct RecordMemberTraits<Field_ Record_::*> {
  using Record = Record_;
  using Field = Field_;
};

template <auto Member>
using RecordOf = typename RecordMemberTraits<decltype(Member)>::Record;
template <auto Member>
using FieldOf = typename RecordMemberTraits<decltype(Member)>::Field;

template <auto Member>
RecordOf<Member>* RecordFrom(FieldOf<Member>* Interface) {
  static_assert(RecordOffset<Member> != RECORD_OFFSET_UNKNOWN,
                "the record's header does not name this interface's position");
  static_assert(RecordOffset<Member> + sizeof(FieldOf<Member>) <= sizeof(RecordOf<Member>));
  return reinterpret_cast<RecordOf<Member>*>(reinterpret_cast<UINT8*>(Interface) -
                                             RecordOffset<Member>);
}

template <auto Member>
const RecordOf<Member>* RecordFrom(const FieldOf<Member>* Interface) {
  static_assert(RecordOffset<Member> != RECORD_OFFSET_UNKNOWN,
                "the record's header does not name this interface's position");
  static_assert(RecordOffset<Member> + sizeof(FieldOf<Member>) <= sizeof(RecordOf<Member>));
  return reinterpret_cast<const RecordOf<Member>*>(reinterpret_cast<const UINT8*>(Interface) -
                                                   RecordOffset<Member>);
}
