import math
K=0.5523
def f(v): 
    s=('%.1f'%v).rstrip('0').rstrip('.')
    return s
def P(*pts):  # closed polygon
    return 'M'+' L'.join('%s %s'%(f(x),f(y)) for x,y in pts)+' Z'
def rect(x,y,w,h): return P((x,y),(x+w,y),(x+w,y+h),(x,y+h))
def rrect_rev(x,y,w,h): return P((x,y),(x,y+h),(x+w,y+h),(x+w,y))
def frame(x,y,w,h,t): return rect(x,y,w,h)+' '+rect(x+t,y+t,w-2*t,h-2*t)
def circle(cx,cy,r):
    k=K*r
    return ('M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z'%tuple(map(f,(
        cx+r,cy, cx+r,cy+k, cx+k,cy+r, cx,cy+r,
        cx-k,cy+r, cx-r,cy+k, cx-r,cy,
        cx-r,cy-k, cx-k,cy-r, cx,cy-r,
        cx+k,cy-r, cx+r,cy-k, cx+r,cy))))
def ring(cx,cy,r,t): return circle(cx,cy,r)+' '+circle(cx,cy,r-t)
def line(x1,y1,x2,y2,w):
    dx,dy=x2-x1,y2-y1; l=math.hypot(dx,dy); nx,ny=-dy/l*w/2,dx/l*w/2
    return P((x1+nx,y1+ny),(x2+nx,y2+ny),(x2-nx,y2-ny),(x1-nx,y1-ny))
def check(x,y,s): # check mark in box at x,y size s
    return line(x+0.2*s,y+0.5*s,x+0.42*s,y+0.72*s,0.12*s)+' '+line(x+0.42*s,y+0.72*s,x+0.82*s,y+0.25*s,0.12*s)
def cross(cx,cy,s,w): return line(cx-s,cy-s,cx+s,cy+s,w)+' '+line(cx-s,cy+s,cx+s,cy-s,w)
def pointer(x,y,s): # mouse pointer tip at x,y
    return P((x,y),(x,y+s),(x+0.28*s,y+0.75*s),(x+0.45*s,y+1.1*s),(x+0.6*s,y+1.03*s),(x+0.43*s,y+0.68*s),(x+0.75*s,y+0.68*s))
def arc_arrow(cx,cy,r,t,a0,a1,head=True):
    # thick arc from a0 to a1 (degrees), with arrow head at a1
    n=12; outer=[];inner=[]
    for i in range(n+1):
        a=math.radians(a0+(a1-a0)*i/n)
        outer.append((cx+(r+t/2)*math.cos(a),cy+(r+t/2)*math.sin(a)))
        inner.append((cx+(r-t/2)*math.cos(a),cy+(r-t/2)*math.sin(a)))
    pts=outer+inner[::-1]
    s=P(*pts)
    if head:
        a=math.radians(a1); d=1 if a1>a0 else -1
        tx,ty=-math.sin(a)*d,math.cos(a)*d
        bx,by=cx+r*math.cos(a),cy+r*math.sin(a)
        ox,oy=math.cos(a),math.sin(a)
        s+=' '+P((bx+ox*t*1.3,by+oy*t*1.3),(bx-ox*t*1.3,by-oy*t*1.3),(bx+tx*t*1.6,by+ty*t*1.6))
    return s
def bin_(x,y):
    return (P((x,y),(x+200,y),(x+180,y+230),(x+20,y+230))+' '+P((x+30,y+20),(x+45,y+210),(x+155,y+210),(x+170,y+20))+
            ' '+rect(x+60,y+40,16,150)+' '+rect(x+124,y+40,16,150)+' '+rect(x+92,y+40,16,150)+' '+rect(x-20,y-30,240,20))
def window(x,y,w,h,lines=True):
    s=frame(x,y,w,h,16)+' '+rect(x+16,y+16,w-32,40)
    if lines:
        for i in range(3): s+=' '+rect(x+40,y+90+i*(h-120)/3,w-80,18)
    return s
def letterF(x,y,s): return P((x,y),(x+0.6*s,y),(x+0.6*s,y+0.15*s),(x+0.18*s,y+0.15*s),(x+0.18*s,y+0.42*s),(x+0.5*s,y+0.42*s),(x+0.5*s,y+0.57*s),(x+0.18*s,y+0.57*s),(x+0.18*s,y+s),(x,y+s))
def letterA(x,y,s): return P((x+0.3*s,y),(x+0.45*s,y),(x+0.75*s,y+s),(x+0.58*s,y+s),(x+0.5*s,y+0.72*s),(x+0.25*s,y+0.72*s),(x+0.17*s,y+s),(x,y+s))+' '+P((x+0.3*s,y+0.58*s),(x+0.45*s,y+0.58*s),(x+0.375*s,y+0.3*s))
def letterB(x,y,s): return P((x,y),(x+0.45*s,y),(x+0.6*s,y+0.12*s),(x+0.6*s,y+0.35*s),(x+0.5*s,y+0.47*s),(x+0.65*s,y+0.6*s),(x+0.65*s,y+0.85*s),(x+0.5*s,y+s),(x,y+s))+' '+P((x+0.17*s,y+0.14*s),(x+0.17*s,y+0.4*s),(x+0.38*s,y+0.4*s),(x+0.44*s,y+0.33*s),(x+0.44*s,y+0.2*s),(x+0.38*s,y+0.14*s))+' '+P((x+0.17*s,y+0.54*s),(x+0.17*s,y+0.86*s),(x+0.42*s,y+0.86*s),(x+0.48*s,y+0.79*s),(x+0.48*s,y+0.62*s),(x+0.42*s,y+0.54*s))
def plus(cx,cy,s,w): return rect(cx-s,cy-w/2,2*s,w)+' '+rect(cx-w/2,cy-s,w,s-w/2)+' '+rect(cx-w/2,cy+w/2,w,s-w/2)
def letterX(x,y,s): return line(x,y,x+0.7*s,y+s,0.16*s)+' '+line(x+0.7*s,y,x,y+s,0.16*s)
def letterY(x,y,s): return line(x,y,x+0.35*s,y+0.5*s,0.16*s)+' '+line(x+0.7*s,y,x+0.35*s,y+0.5*s,0.16*s)+' '+rect(x+0.27*s,y+0.48*s,0.16*s,0.52*s)
def binoculars(x,y,s):
    return ring(x+0.25*s,y+0.65*s,0.25*s,0.09*s)+' '+ring(x+0.75*s,y+0.65*s,0.25*s,0.09*s)+' '+rect(x+0.02*s,y+0.1*s,0.3*s,0.35*s)+' '+rect(x+0.68*s,y+0.1*s,0.3*s,0.35*s)+' '+rect(x+0.4*s,y+0.35*s,0.2*s,0.15*s)
def tallrect(x,y): return frame(x,y,150,400,20)
def checklist(x,y):
    s=''
    for i in range(3):
        s+=' '+frame(x,y+i*120,80,80,14)+' '+check(x,y+i*120,80)+' '+rect(x+110,y+i*120+30,100,20)
    return s
def eye(cx,cy):
    return (P(*[(cx+115*math.cos(math.radians(a)),cy+75*math.sin(math.radians(a))*(1 if a<180 else 1)) for a in range(0,360,15)])+' '+
            P(*[(cx+80*math.cos(math.radians(a)),cy+34*math.sin(math.radians(a))) for a in range(0,360,15)][::-1])+' '+circle(cx,cy,40))
def arrow_down(x,y): return P((x+40,y),(x+100,y),(x+100,y+260),(x+140,y+260),(x+70,y+380),(x,y+260),(x+40,y+260))
def arrow_up(x,y): return P((x+70,y),(x+140,y+120),(x+100,y+120),(x+100,y+380),(x+40,y+380),(x+40,y+120),(x,y+120))

icons = {
 'CheckAll': frame(150,40,300,300,30)+' '+check(150,40,300)+' '+frame(60,170,300,300,30)+' '+rect(90,200,240,240)+' '+check(60,170,300),
 'UncheckAll': frame(150,40,300,300,30)+' '+frame(60,170,300,300,30)+' '+rect(90,200,240,240),
 'Entfernen': bin_(156,240)+' '+cross(256,110,60,34),
 'Reload': arc_arrow(256,256,170,50,200,340)+' '+arc_arrow(256,256,170,50,20,160),
 'LadeAusGEObuero': frame(196,136,120,240,24)+' '+arc_arrow(256,256,200,40,200,320)+' '+arc_arrow(256,256,200,40,20,140),
 'Anzeige': window(30,40,300,260,False)+' '+rect(170,190,320,290)+' '+window(170,190,320,290),
 'Suche': binoculars(36,80,440),
 'Fenster': window(40,60,432,392),
 'Koordinate': circle(160,180,80)+' '+pointer(260,240,230),
 'SelectCAD': frame(30,30,220,160,20)+' '+frame(130,230,200,150,20)+' '+letterF(330,40,180)+' '+pointer(300,280,200),
 'Nachbarn': frame(20,40,300,330,20)+' '+letterX(80,70,110)+' '+rect(60,200,220,18)+' '+letterY(80,240,110)+' '+binoculars(260,300,240),
 'SelectListe': tallrect(30,56)+' '+checklist(230,76),
 'SchnittAntragsgebiet': tallrect(30,56)+' '+letterA(230,60,220)+' '+pointer(300,300,190),
 'SchnittRecht': tallrect(30,56)+' '+letterB(230,60,220)+' '+pointer(300,300,190),
 'SchnittRechtNachbarn': tallrect(30,56)+' '+letterB(200,60,200)+' '+plus(410,130,60,30)+' '+pointer(300,300,190),
 'Augen': eye(135,256)+' '+eye(377,256),
 'AlleEntfernen': bin_(156,240)+' '+cross(170,110,50,30)+' '+cross(342,110,50,30),
 'Tauschen': arrow_down(90,66)+' '+arrow_up(282,66),
}
def doc(paths, w=512, h=512):
    body=''.join(paths)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" version="1.1" '
            'stroke-width="0" stroke-miterlimit="10" fill-rule="evenodd">%s</svg>')%(w,h,w,h,body)
out=[]
out.append('// The program\'s own icons, drawn for it: SVG texts of 512 x 512 user units with path elements only.')
out.append('// Generated by icons/genicons.py; edit the generator, not this file.')
out.append('#include "transfer/svgicons.h"\n')
out.append('namespace svgicons {\n')
names=[]
for name,d in icons.items():
    out.append('const char* const s%s =\n    R"svg(%s)svg";\n'%(name,doc('<path fill="#000000" d="%s"/>'%d)))
    names.append(name)
discs={'Gelb':'#fff200','Gruen':'#22B14C','Rot':'#ED1C24','Blau':'#0080FF'}
for n,c in discs.items():
    out.append('const char* const sScheibe%s =\n    R"svg(%s)svg";\n'%(n,doc('<path fill="%s" stroke="%s" d="%s"/>'%(c,c,circle(256,256,200)))))
# warning sign: rounded triangle black outline, white inside, black exclamation mark
def rtri(cx,top,bottom,half,r):
    return P((cx-20,top+10),(cx+20,top+10),(cx+half,bottom-20),(cx+half-30,bottom),(cx-half+30,bottom),(cx-half,bottom-20))
warn = ('<path fill="#000000" d="%s"/><path fill="#ffffff" d="%s"/><path fill="#000000" d="%s %s"/>'%(
    rtri(256,30,470,235,20), P((256,100),(420,430),(92,430)), P((236,170),(276,170),(266,330),(246,330)), circle(256,380,24)))
out.append('const char* const sWarnung =\n    R"svg(%s)svg";\n'%doc(warn))
# logo 755 x 283: emblem (parcel outline with a bridge arc) and word mark bars
emblem = frame(20,20,243,243,24)+' '+arc_arrow(141,200,90,26,200,340,False)+' '+rect(50,196,182,24)
word = ''
x=300
for w_ in (60,40,70,50,60,40,70,55):
    word += ' '+rect(x,70,w_-12,120) ; x+=w_
logo = ('<path fill="#0050A0" d="%s"/><path fill="#000000" d="%s"/><path fill="#0050A0" d="%s"/>'%(emblem, word.strip(), rect(300,210,430,18)))
out.append('const char* const sLogo =\n    R"svg(%s)svg";\n'%doc(logo,755,283))
out.append('const char* const* ButtonIcons() {\n  static const char* const icons[] = {%s, nullptr};\n  return icons;\n}\n'%', '.join('s'+n for n in names))
out.append('const char* const* StateIcons() {\n  static const char* const icons[] = {sScheibeGelb, sScheibeGruen, sScheibeRot, sScheibeBlau, nullptr};\n  return icons;\n}\n')
out.append('}  // namespace svgicons')
open(__import__('os').path.join(__import__('os').path.dirname(__file__), '..', 'svgicons.cpp'),'w').write('\n'.join(out)+'\n')
print(names)
