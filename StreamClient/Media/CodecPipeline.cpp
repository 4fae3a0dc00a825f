/*
 * Passes a runner's failure on to whoever owns the pipeline, on the thread that reports it, and
 * guards against a repeated set-up.
 */
#include "StreamClient/Media/CodecPipeline.h"

void CodecPipeline::ReportErrorsOf(RunnerBase& runner) {
    runner.errorCallback = [this](ErrorCode errorCode) { OnRunnerErrorOccurred(errorCode); };
}

bool CodecPipeline::IsSecondSetup(const Log& log) const {
    if (isSetUp)
        log.Error("Already setup.");
    return isSetUp;
}

void CodecPipeline::OnRunnerErrorOccurred(ErrorCode errorCode) {
    // Logged first, because `name` may be gone once the callback has run.
    Log(name).Error("Error occurred: %i", static_cast<int>(errorCode));
    if (errorCallback)
        errorCallback(errorCode); // May destroy this pipeline.
}
