#pragma once
// The values of a case that the edge limited when they were pushed into its
// SEA models: a damping or absorption that would have left a subsystem
// creating energy (its column of the whole network, global CLFs included,
// summing to zero or below) is pushed at the lowest value that keeps it
// dissipating, and the case shows that value; a TL, IL or leak width whose
// couplings had to be capped keeps its value, and its models hold less of
// the change. The run tells the user once, in the user's language, which
// value, where and what to do.

#include <string>
#include <vector>

namespace calc {

class CalcServices;

struct EdgeNote {
    enum class Kind { Damping, Absorption, Tl, Il, LeakWidth };
    Kind kind = Kind::Damping;
    double frequency = 0.0;
    // The plate, cavity, parts group or leak whose value it is, and for an IL
    // the cavity it is towards.
    std::string item;
    std::string towards;
    double asked = 0.0;
    // The value pushed and shown (a damping or an absorption).
    double used = 0.0;
    // The subsystems whose columns were capped (a TL, IL or leak width).
    std::vector<std::string> subsystems;
};

// The message of a case's notes (empty without notes): the case's name, one
// line per note, then what to do.
std::string FormatEdgeNotes(CalcServices& services, const std::string& caseName, const std::vector<EdgeNote>& notes);

}  // namespace calc
