// Identifiers of the library's resources, shared with the resource script.
#pragma once

#define IDS_NOOPEN 2000
#define IDS_MEM_COMPONENT_FILE 2001
#define IDS_MEM_COMPONENT_LIST 2002
#define IDS_MEM_STRING_LIST 2003
#define IDS_MEM_FILE_LIST 2004
#define IDS_MEM_LINE_LIST 2005
#define IDS_MEM_RESULT_LIST 2006
#define IDS_MEM_VARIABLE_LIST 2007
#define IDS_NOSORT 2008
