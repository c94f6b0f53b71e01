// TKuraHandleObjects: objects registered under small numbers (handles),
// numbered from 1; 0 means "not registered". Used for the databases of a
// session (capacity 512) and the open blobs of a cursor (capacity 256).
//
//   FInUse    bitmap of the numbers in use (capacity bits)
//   FObjects  object per number - 1; grows in steps of capacity / 16
//   FLocks    optional read-write lock per handle, made on first use
//
// Add takes the lowest free number; a full container throws
// std::runtime_error "Handle objects container capacity (<n>) exceeded".
// The container does not own its objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kura {

template <class T>
class TKuraHandleObjects {
 public:
  explicit TKuraHandleObjects(uint32_t capacity, bool withLocks = false)
      : FCapacity(capacity), FWithLocks(withLocks), FInUse(capacity, false) {}

  uint32_t Add(T* object) {
    uint32_t handle = 1;
    while (handle <= FCapacity && FInUse[handle - 1]) ++handle;
    if (handle > FCapacity) {
      throw std::runtime_error("Handle objects container capacity (" + std::to_string(FCapacity) +
                               ") exceeded");
    }
    if (FObjects.size() < handle) {
      const size_t step = std::max<size_t>(FCapacity / 16, 1);
      FObjects.resize(std::min<size_t>(FCapacity, (handle + step - 1) / step * step), nullptr);
      if (FWithLocks) FLocks.resize(FObjects.size());
    }
    FInUse[handle - 1] = true;
    FObjects[handle - 1] = object;
    return handle;
  }

  void Remove(uint32_t handle) {
    if (!Valid(handle)) return;
    FInUse[handle - 1] = false;
    FObjects[handle - 1] = nullptr;
  }

  T* Get(uint32_t handle) const { return Valid(handle) ? FObjects[handle - 1] : nullptr; }
  bool Valid(uint32_t handle) const {
    return handle >= 1 && handle <= FCapacity && FInUse[handle - 1];
  }

  // The handle's read-write lock (made on first use); null without locks.
  std::shared_mutex* Lock(uint32_t handle) {
    if (!FWithLocks || !Valid(handle)) return nullptr;
    if (!FLocks[handle - 1]) FLocks[handle - 1] = std::make_unique<std::shared_mutex>();
    return FLocks[handle - 1].get();
  }

  // The registered objects in handle order.
  std::vector<T*> Objects() const {
    std::vector<T*> result;
    for (size_t i = 0; i < FObjects.size(); ++i) {
      if (FInUse[i]) result.push_back(FObjects[i]);
    }
    return result;
  }
  size_t Count() const { return Objects().size(); }
  uint32_t Capacity() const { return FCapacity; }
  size_t Allocated() const { return FObjects.size(); }

 private:
  uint32_t FCapacity;
  bool FWithLocks;
  std::vector<bool> FInUse;
  std::vector<T*> FObjects;
  std::vector<std::unique_ptr<std::shared_mutex>> FLocks;
};

}  // namespace kura
