// The backend client lands here.
