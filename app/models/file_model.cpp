#include "models/file_model.h"
