def build(out):
    pass
