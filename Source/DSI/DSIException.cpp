#include "DSIException.h"

Corvo::DSI::DSIException::~DSIException() = default;
