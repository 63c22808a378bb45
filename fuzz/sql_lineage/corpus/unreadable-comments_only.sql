-- nothing
/* here */ // at all