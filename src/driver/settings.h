#pragma once
// Settings that survive from one run to the next in one process: an option
// or a scene statement changes them, starting a run does not.

namespace orv {

struct PersistentSettings {
    int Slab_Threshold = 25;
    int Max_Symbols = 1000;
    double Language_Version = 2.0;
    double Clock_Setting = 0.0;
    int Case_Sensitive = 0;  // 0 yes, 1 no, 2 optional
    int Antialias_Depth = 3;
    double Jitter_Scale = 1.0;
    double Max_Trace_Level = 5.0;
};

PersistentSettings& settings();

}  // namespace orv
