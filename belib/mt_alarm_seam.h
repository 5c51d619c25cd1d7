// Private to the runtime and its tests: what the calling thread remembers of its alarms, forgotten
// as if a new thread raised the next one.
#pragma once

void alarm_forget_thread();
