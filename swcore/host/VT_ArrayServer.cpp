/*
 * Keeps a process-wide table of byte arrays addressed by their index, each with an element size,
 * element count, liveness flag and saturating 16-bit reference count. Every public method takes
 * mutex_ before touching entries_, and the private find lookups rely on the caller already holding
 * it. Destroyed slots stay in the table as dead entries, so an index is never handed out twice.
 */
#include "swcore/host/VT_ArrayServer.h"

namespace vantor {

VT_ArrayServer& VT_ArrayServer::instance() {
  static VT_ArrayServer server;
  return server;
}

VT_ArrayServer::Entry* VT_ArrayServer::find(ArrayHandle handle) {
  // Dead slots and out-of-range indices both give null, and callers treat the two alike.
  if (handle == kInvalidArrayHandle || handle >= entries_.size()) return nullptr;
  Entry& entry = entries_[handle];
  return entry.live ? &entry : nullptr;
}

const VT_ArrayServer::Entry* VT_ArrayServer::find(ArrayHandle handle) const {
  return const_cast<VT_ArrayServer*>(this)->find(handle);
}

ArrayHandle VT_ArrayServer::create(std::uint32_t elementSize, std::uint32_t count) {
  if (elementSize == 0) return kInvalidArrayHandle;
  std::lock_guard lock(mutex_);
  // Refusing to grow here keeps every issued index below kInvalidArrayHandle, so a live handle
  // never equals it.
  if (entries_.size() >= kInvalidArrayHandle) return kInvalidArrayHandle;
  Entry entry;
  // Widening to size_t keeps the product from wrapping in 32 bits, as 65536 elements of 65536
  // bytes would.
  entry.bytes.assign(std::size_t{elementSize} * count, 0);
  entry.elementSize = elementSize;
  entry.count = count;
  entry.live = true;
  entries_.push_back(std::move(entry));
  return static_cast<ArrayHandle>(entries_.size() - 1);
}

bool VT_ArrayServer::resize(ArrayHandle handle, std::uint32_t count) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(handle);
  if (!entry) return false;
  entry->bytes.resize(std::size_t{entry->elementSize} * count, 0);
  entry->count = count;
  return true;
}

bool VT_ArrayServer::destroy(ArrayHandle handle) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(handle);
  if (!entry) return false;
  *entry = Entry{};
  return true;
}

bool VT_ArrayServer::resolve(ArrayHandle handle, View& view) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = find(handle);
  if (!entry) {
    view = View{};
    return false;
  }
  view.data = entry->bytes.empty() ? nullptr : const_cast<unsigned char*>(entry->bytes.data());
  view.count = entry->count;
  // elementSize is never 0 for a live entry because create refuses it; 10 bytes of capacity at 4
  // bytes each gives 2.
  view.capacity = static_cast<std::uint32_t>(entry->bytes.capacity() / entry->elementSize);
  view.elementSize = entry->elementSize;
  return true;
}

std::uint16_t VT_ArrayServer::addRef(ArrayHandle handle) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(handle);
  if (!entry) return 0;
  // Saturates at 0xFFFF instead of wrapping to 0.
  if (entry->refs < 0xFFFF) ++entry->refs;
  return entry->refs;
}

std::uint16_t VT_ArrayServer::release(ArrayHandle handle) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(handle);
  if (!entry) return 0;
  if (entry->refs > 0) --entry->refs;
  return entry->refs;
}

std::uint16_t VT_ArrayServer::refCount(ArrayHandle handle) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = find(handle);
  return entry ? entry->refs : 0;
}

}  // namespace vantor
