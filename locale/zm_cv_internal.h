// What the converter's open functions, its file reader and its methods share.
#pragma once

#include "locale/zm_cv.h"

// Reads an opened conversion file into a zeroed converter and closes it. 0, or -1 with the error
// in the converter; the converter then keeps what was read, for zm_cv_unload.
int zm_cv_read(zm_cv *cv, zm_stream stream);

// The method for the converter's code sets, as the file describes them.
zm_cv_method zm_cv_choose_method(const zm_cv *cv);

int zm_cv_convert_general(zm_cv *cv, const char **input, int *count, char **output, int *room,
                          int *substituted);
int zm_cv_convert_2byte_source(zm_cv *cv, const char **input, int *count, char **output, int *room,
                               int *substituted);
int zm_cv_convert_2byte_target(zm_cv *cv, const char **input, int *count, char **output, int *room,
                               int *substituted);
int zm_cv_convert_bytemap(zm_cv *cv, const char **input, int *count, char **output, int *room,
                          int *substituted);
int zm_cv_convert_stateful(zm_cv *cv, zm_cv_state *state, const char **input, int *count,
                           char **output, int *room, int *substituted);
