#pragma once

namespace tvgate::jobs {

/// The job object that the server hands to every plug-in. It is part of the plug-in interface and has no jobs.
class DataJobber {
public:
    DataJobber();
};

}  // namespace tvgate::jobs
