// Marks what Halvern.dll exports. Nothing else is in its export table.
#pragma once

#ifdef Halvern_EXPORTS
#define HALVERN_API __declspec(dllexport)
#else
#define HALVERN_API __declspec(dllimport)
#endif
