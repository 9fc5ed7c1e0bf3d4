// The host's event callback: like the log, one channel of the process to its
// host, used from every layer and every thread. VelquinInit sets it; it
// survives termination and is replaced only by a non-null callback at a
// later VelquinInit.
#ifndef VELQUIN_COMMON_HOST_EVENTS_H
#define VELQUIN_COMMON_HOST_EVENTS_H

#include <cstdint>

#include "velquin.h"

namespace velquin {

// A null callback keeps the one set before.
void keepHostCallback(NotifyCallback callback);

// Sends one event on the calling thread; nothing while no callback was ever
// set. No lock may be held: the callback may call into the framework.
void notifyHost(int32_t event, const char *path);

// Whether the calling thread is inside the host's callback. Start and end
// of the framework are refused there: ending it joins the very thread that
// runs the callback (the writer's, a worker's), or pulls the framework away
// from under the call that sent the event.
bool insideHostCallback();

// An event that the original contract lacks (VELQUIN_EVENT_ANALYSIS_FAILED,
// VELQUIN_EVENT_WAITING_FOR_LOCK, the sweep's events during VELQUIN_CMD_SWEEP):
// sent as notifyHost does, but only to a host that asked for the extended
// contract, since a host written against the original may count its events
// or refuse an unknown code.
void notifyHostOfExtension(int32_t event, const char *path);

}  // namespace velquin

#endif  // VELQUIN_COMMON_HOST_EVENTS_H
