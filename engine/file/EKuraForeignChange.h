// EKuraForeignChange: the restart signal of a read that a cache miss found
// overtaken by another process's write (see IKuraMissWatch). It is not an
// engine error and never leaves the engine: only operations that armed the
// watch can meet it, and they catch it, refresh and start again. It does
// not derive from std::exception so that no generic handler mistakes it
// for a failure.
#pragma once

namespace kura {

struct EKuraForeignChange {};

}  // namespace kura
