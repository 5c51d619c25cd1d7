// Catalogue numbers of the runtime's messages, with the values that each is formatted with.
#pragma once

enum mt_message : int {
    MSG_STACK_OVERFLOW = 16500,     // thread id
    MSG_CANNOT_CREATE_FILE = 16504, // path, errno
    MSG_CANNOT_WRITE_FILE = 16505,  // path, errno
    MSG_NO_MEMORY_FOR = 16512,      // routine
    MSG_BAD_BINDING = 16516,        // routine
    MSG_SIZE_NOT_ALLOWED = 16519,
    MSG_KEY_EXISTS = 16520,
    MSG_KEY_EXISTS_ADVICE = 16521,
    MSG_OUT_OF_IDS = 16522,
    MSG_OUT_OF_IDS_ADVICE = 16523,
    MSG_OUT_OF_MEMORY = 16525,
    MSG_BAD_ADDRESS = 16526,
    MSG_OUT_OF_ADDRESS_SPACE = 16527,
    MSG_TOO_MANY_ATTACHED = 16528,
    MSG_TOO_MANY_ATTACHED_ADVICE = 16529,
    MSG_SYSTEM_ERROR = 16530,
    MSG_CREATE_FAILED = 16531, // cause, errno, key, advice
    MSG_ATTACH_FAILED = 16532, // cause, errno, key, advice
    MSG_REMOVE_FAILED = 16533, // errno
    MSG_HEADER_UNREADABLE = 16536,
    MSG_RESIDENT_POOL_FULL = 16537,
    MSG_VIRTUAL_POOL_FULL = 16538,
    MSG_MESSAGE_POOL_FULL = 16539,
    MSG_SEGMENT_ADDED = 16542, // size
    MSG_VP_STOPPING = 16544,
    MSG_MUTEX_BUSY = 16547,
    MSG_NOT_A_MUTEX = 16548,
    MSG_CONDITION_BUSY = 16551,
    MSG_NOT_A_CONDITION = 16552,
    MSG_TOO_MANY_PIECES = 16571,
    MSG_OVER_TOTAL_LIMIT = 16572, // resident bytes, other bytes, limit
    MSG_SHM_CORRUPTION = 16596,
    MSG_MUTEX_IN_FREED_MEMORY = 19545,     // name, routine
    MSG_CONDITION_IN_FREED_MEMORY = 19546, // name, routine
    MSG_POOL_ERROR = 19547,                // text, routine
    MSG_WANTED_ADDRESS = 19549,            // wanted address, free address
    MSG_THREAD_SUSPENDED = 19556,          // thread id, name, 0, VP id
    MSG_OS_THREAD_SUSPENDED = 19558,       // operating-system thread id
    MSG_SIZE_ROUNDED = 19612,              // KB before, KB after
    MSG_ADDITIONS_FORBIDDEN = 19613,
    MSG_SEGMENT_LOCKED = 19614,   // address, size
    MSG_SEGMENT_UNLOCKED = 19615, // address, size
    MSG_CANNOT_LOCK = 19616,      // address
};
