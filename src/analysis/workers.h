// The three analysis workers: each takes paths from its queue and hands them
// to its analyser library; mood and image results go to the result writer.
#ifndef VELQUIN_ANALYSIS_WORKERS_H
#define VELQUIN_ANALYSIS_WORKERS_H

namespace velquin {

void videoWorkerMain();
void audioWorkerMain();
void imageWorkerMain();

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_WORKERS_H
