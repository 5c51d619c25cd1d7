// For the fuzz targets of the viewer: what it prints goes nowhere while a target runs, so that the
// driver's own report still reaches the console.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <io.h>

class quiet_output
{
public:
    quiet_output()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = _dup(1);
        saved_err_ = _dup(2);
        const int nowhere = _open("NUL", _O_WRONLY);
        _dup2(nowhere, 1);
        _dup2(nowhere, 2);
        _close(nowhere);
    }
    quiet_output(const quiet_output &) = delete;
    quiet_output &operator=(const quiet_output &) = delete;
    ~quiet_output()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        _dup2(saved_out_, 1);
        _dup2(saved_err_, 2);
        _close(saved_out_);
        _close(saved_err_);
    }

private:
    int saved_out_, saved_err_;
};
