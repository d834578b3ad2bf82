/*
 * Keeps the handle Refresh stores for OnDisconnect, null until then.
 */
#include "monitor/CurrentConnection.h"

HRASCONN g_hCurrentConnection;
