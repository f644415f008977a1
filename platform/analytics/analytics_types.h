#pragma once
// Value types of the analytics SDK stand-in.
namespace ct::analytics {

// Status of a progression event; the numbers are what the file records. Undefined is never sent.
enum class ProgressionStatus : int { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };

}  // namespace ct::analytics
