-- A broadcast is delivered to every association that exists when it commits. Without a lock, an
-- association deleted while the delivery rows are written fails the whole publish on the foreign
-- key; locking the rows first makes a concurrent deletion either wait for the publish or drop out
-- of its list.
create or replace function public.platform_broadcast_create(p_body text, p_media jsonb)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.broadcast_staff_actor();
  v_body text := kelmar.broadcast_checked_body(p_body);
  v_id uuid;
begin
  insert into public.platform_broadcast_posts (body, published_by_super_admin_id)
  values (v_body, v_actor) returning id into v_id;
  if kelmar.broadcast_store_media(v_id, p_media) = 0 and v_body = '' then
    raise exception 'A broadcast needs a text or an image.' using errcode = 'PT400';
  end if;
  insert into public.platform_broadcast_deliveries (broadcast_id, association_id)
  select v_id, a.id from public.associations a for key share of a;
  insert into public.platform_broadcast_audit_log (broadcast_id, action, actor_super_admin_id)
  values (v_id, 'created', v_actor);
  return v_id;
end
$$;
