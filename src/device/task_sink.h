#pragma once
// Where device-change handling hands its work: the device task queue implements
// this (appending the id at the back); tests record the ids.
namespace rodent {

// Task ids queued by device changes.
inline constexpr int kTaskScanAfterArrival = 2;
inline constexpr int kTaskReadAfterRemoval = 3;

class TaskSink {
 public:
  virtual ~TaskSink() = default;
  virtual void QueueTask(int id) = 0;
};

}  // namespace rodent
