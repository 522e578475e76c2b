# Separate transcription of the Sherman-Morrison build of V^-1 (mixed model):
# Vi = I / w_r, then per random column u: t = Vi u, d = u't, c = w_i / (1 + w_i d),
# Vi[a][b] -= c t_a t_b (left to right) for b >= a, mirrored. Prints how many
# entries the other bracketing c (t_a t_b) changes, and the expected matrix
# (hex floats) of the test MixedModelVariance.MorrisonUpdateOrder.
def build(n, cols, factor_of, w, order):
    Vi=[[0.0]*n for _ in range(n)]
    d0=1.0/w[-1]
    for a in range(n): Vi[a][a]=d0
    for u,fi in zip(cols,factor_of):
        nz=[(j,v) for j,v in enumerate(u) if abs(v)>=2.220446e-16]
        if not nz: continue
        t=[0.0]*n
        for (row,val) in nz:
            for a in range(n): t[a]+=Vi[a][row]*val
        d=0.0
        for (row,val) in nz: d+=val*t[row]
        c=w[fi]/(1.0+w[fi]*d)
        for a in range(n):
            for b in range(a,n):
                s = (c*t[a])*t[b] if order=='c_times_ta_first' else c*(t[a]*t[b])
                Vi[a][b]-=s; Vi[b][a]=Vi[a][b]
    return Vi
n=5
U1=[[1,0,1,0,1],[0,1,0,1,0]]
U2=[[0.3,1.7,0,0,2.9],[0,0,1.3,0.7,0]]
cols=U1+U2; fo=[0,0,1,1]; w=[0.7,1.9,0.45]
A=build(n,cols,fo,w,'c_times_ta_first'); B=build(n,cols,fo,w,'ta_times_tb_first')
diff=sum(1 for a in range(n) for b in range(n) if A[a][b]!=B[a][b])
print("entries differing:",diff)
for r in A: print("{"+", ".join(float.hex(v) for v in r)+"},")
