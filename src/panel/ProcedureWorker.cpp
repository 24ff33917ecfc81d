#include "ProcedureWorker.h"

ProcedureWorker::ProcedureWorker (Procedure procedure, std::function<void()> whenReturned)
    : thread ([this, procedure = std::move (procedure), whenReturned = std::move (whenReturned)]
              {
                  outcome = procedure (progress);
                  returned.signal();

                  if (whenReturned != nullptr)
                      whenReturned();
              })
{
}

ProcedureWorker::~ProcedureWorker()
{
    if (thread.joinable())
        thread.join();
}

bool ProcedureWorker::waitForReturn (int milliseconds)
{
    return returned.wait (milliseconds);
}

ProcedureOutcome ProcedureWorker::takeOutcome()
{
    if (thread.joinable())
        thread.join();

    return outcome;
}
