// IKuraChangeDetection: what the locking code asks of a table when it has
// newly taken a table lock: "has another process changed this table since
// I last looked? If so, forget what you cached." The table manager answers
// it (usually through TKuraChangeDetector); the result tells the caller to
// refresh its position.
#pragma once

namespace kura {

class IKuraChangeDetection {
 public:
  virtual ~IKuraChangeDetection() = default;
  // True when the table had changed; the caches were then dropped.
  virtual bool PerformChangeDetection() = 0;
};

}  // namespace kura
