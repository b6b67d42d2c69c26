-- Platform broadcasts, the staff side: the publisher's procedures that write, edit and deactivate
-- broadcasts and keep the publisher's identity, the internal audit of those actions, staff reads
-- of the broadcast tables, and staff uploads to the broadcast bucket.
--
-- Staff never write these tables directly: each procedure takes the acting staff member from the
-- signed-in user's `super_admins` row (never from an argument), checks every path it is given
-- against the stored objects, and records what it did in the audit log. Errors carry their HTTP
-- status in the SQLSTATE (PT400 bad input, PT403 refused, PT404 not found).

-- Tables ------------------------------------------------------------------------------------------

-- The history outlives its broadcast, so the broadcast is named without a reference.
create table public.platform_broadcast_audit_log (
  id uuid primary key default gen_random_uuid(),
  broadcast_id uuid,
  action text not null,
  created_at timestamptz not null default now(),
  actor_super_admin_id uuid,
  constraint platform_broadcast_audit_log_actor_super_admin_id_fkey
    foreign key (actor_super_admin_id) references public.super_admins (id) on delete set null,
  constraint platform_broadcast_audit_log_action_check
    check (action in ('created', 'updated', 'deactivated', 'profile_updated'))
);
create index platform_broadcast_audit_log_created_idx
  on public.platform_broadcast_audit_log (created_at desc);

-- Helpers ---------------------------------------------------------------------------------------

-- The `super_admins` id of the caller when they are active staff, or PT403.
create or replace function kelmar.broadcast_staff_actor() returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  v uuid;
begin
  if not kelmar.is_staff() then
    raise exception 'Only platform staff may manage broadcasts.' using errcode = 'PT403';
  end if;
  select s.id into v from public.super_admins s
  where s.auth_user_id = auth.uid() and s.is_active
  order by s.created_at limit 1;
  return v;
end
$$;

-- Whether `p_name` is a well-formed image path directly inside `p_folder` of the broadcast bucket.
create or replace function kelmar.broadcast_image_name(p_name text, p_folder text)
returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(
    p_name like p_folder || '/%'
      and array_to_string(storage.foldername(p_name), '/') = p_folder
      and coalesce(storage.filename(p_name), '') <> ''
      and position('..' in p_name) = 0
      and lower(storage.extension(p_name)) in ('jpg', 'jpeg', 'png', 'webp'),
    false)
$$;

-- The stored object at `p_path` inside `p_folder`, of a listed extension and image type; its
-- type and size come from the object, never from the call. PT400 when there is none.
create or replace function kelmar.broadcast_stored_image(p_path text, p_folder text,
                                                         out mime_type text, out byte_size integer)
language plpgsql stable security definer set search_path = '' as $$
begin
  select o.metadata ->> 'mimetype', (o.metadata ->> 'size')::bigint::integer
  into mime_type, byte_size
  from storage.objects o
  where o.bucket_id = 'platform-broadcast-media' and o.name = p_path
    and kelmar.broadcast_image_name(o.name, p_folder)
    and o.metadata ->> 'mimetype' in ('image/jpeg', 'image/png', 'image/webp');
  if mime_type is null then
    raise exception 'The image was not found in the broadcast media.' using errcode = 'PT400';
  end if;
end
$$;

-- The body as stored: trimmed, at most 10,000 characters.
create or replace function kelmar.broadcast_checked_body(p_body text) returns text
language plpgsql immutable set search_path = '' as $$
declare
  v text := btrim(coalesce(p_body, ''));
begin
  if length(v) > 10000 then
    raise exception 'A broadcast holds at most 10,000 characters.' using errcode = 'PT400';
  end if;
  return v;
end
$$;

-- Replaces the media of `p_broadcast` by the items of `p_media` (a list of at most 10 maps with
-- a `storage_path` under "broadcasts/"); returns how many were stored.
create or replace function kelmar.broadcast_store_media(p_broadcast uuid, p_media jsonb)
returns integer
language plpgsql security definer set search_path = '' as $$
declare
  v_item jsonb;
  v_image record;
  v_order integer := 0;
begin
  if p_media is null then
    p_media := '[]'::jsonb;
  end if;
  if jsonb_typeof(p_media) <> 'array' or jsonb_array_length(p_media) > 10 then
    raise exception 'The media must be a list of at most 10 images.' using errcode = 'PT400';
  end if;
  delete from public.platform_broadcast_media where broadcast_id = p_broadcast;
  for v_item in select value from jsonb_array_elements(p_media) loop
    if jsonb_typeof(v_item) <> 'object' or jsonb_typeof(v_item -> 'storage_path') <> 'string' then
      raise exception 'Each image needs its storage path.' using errcode = 'PT400';
    end if;
    v_image := kelmar.broadcast_stored_image(v_item ->> 'storage_path', 'broadcasts');
    insert into public.platform_broadcast_media (broadcast_id, storage_path, mime_type,
                                                 byte_size, sort_order)
    values (p_broadcast, v_item ->> 'storage_path', v_image.mime_type, v_image.byte_size,
            v_order);
    v_order := v_order + 1;
  end loop;
  return v_order;
end
$$;

revoke execute on function kelmar.broadcast_staff_actor(), kelmar.broadcast_image_name(text, text),
  kelmar.broadcast_stored_image(text, text), kelmar.broadcast_checked_body(text),
  kelmar.broadcast_store_media(uuid, jsonb) from public;
grant execute on function kelmar.broadcast_staff_actor(), kelmar.broadcast_image_name(text, text),
  kelmar.broadcast_stored_image(text, text), kelmar.broadcast_checked_body(text),
  kelmar.broadcast_store_media(uuid, jsonb) to authenticated, service_role;

-- Row security ----------------------------------------------------------------------------------

create policy platform_broadcast_profile_staff_select on public.platform_broadcast_profile
  for select to authenticated using ((select kelmar.is_staff()));
create policy platform_broadcast_posts_staff_select on public.platform_broadcast_posts
  for select to authenticated using ((select kelmar.is_staff()));
create policy platform_broadcast_media_staff_select on public.platform_broadcast_media
  for select to authenticated using ((select kelmar.is_staff()));
create policy platform_broadcast_audit_log_staff_select on public.platform_broadcast_audit_log
  for select to authenticated using ((select kelmar.is_staff()));

revoke all on public.platform_broadcast_audit_log from anon, authenticated;
grant select on public.platform_broadcast_profile, public.platform_broadcast_posts,
  public.platform_broadcast_media, public.platform_broadcast_audit_log to authenticated;
grant select, insert, update, delete on public.platform_broadcast_audit_log to service_role;

-- Storage ---------------------------------------------------------------------------------------

-- Staff read every object of the bucket and add images to its three folders; nothing is replaced
-- or removed, so there is no update or delete policy.
create policy platform_broadcast_media_staff_read on storage.objects for select
  to authenticated using (
    bucket_id = 'platform-broadcast-media' and (select kelmar.is_staff()));
create policy platform_broadcast_media_staff_insert on storage.objects for insert
  to authenticated with check (
    bucket_id = 'platform-broadcast-media' and (select kelmar.is_staff())
    and (kelmar.broadcast_image_name(name, 'broadcasts')
         or kelmar.broadcast_image_name(name, 'profile/logo')
         or kelmar.broadcast_image_name(name, 'profile/banner'))
    and metadata ->> 'mimetype' in ('image/jpeg', 'image/png', 'image/webp'));

-- Procedures ------------------------------------------------------------------------------------

-- Publishes a broadcast with its images to every association, in one transaction.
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
  select v_id, a.id from public.associations a;
  insert into public.platform_broadcast_audit_log (broadcast_id, action, actor_super_admin_id)
  values (v_id, 'created', v_actor);
  return v_id;
end
$$;

-- Replaces the body and the whole media set of an active broadcast.
create or replace function public.platform_broadcast_update(p_broadcast_id uuid, p_body text,
                                                            p_media jsonb)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.broadcast_staff_actor();
  v_body text := kelmar.broadcast_checked_body(p_body);
begin
  update public.platform_broadcast_posts set body = v_body, updated_at = now()
  where id = p_broadcast_id and deleted_at is null;
  if not found then
    raise exception 'The broadcast was not found.' using errcode = 'PT404';
  end if;
  if kelmar.broadcast_store_media(p_broadcast_id, p_media) = 0 and v_body = '' then
    raise exception 'A broadcast needs a text or an image.' using errcode = 'PT400';
  end if;
  insert into public.platform_broadcast_audit_log (broadcast_id, action, actor_super_admin_id)
  values (p_broadcast_id, 'updated', v_actor);
end
$$;

-- Deactivates a broadcast: it leaves every feed, its deliveries and answers stay.
create or replace function public.platform_broadcast_delete(p_broadcast_id uuid)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.broadcast_staff_actor();
begin
  update public.platform_broadcast_posts set deleted_at = now(), updated_at = now()
  where id = p_broadcast_id and deleted_at is null;
  if not found then
    raise exception 'The broadcast was not found.' using errcode = 'PT404';
  end if;
  insert into public.platform_broadcast_audit_log (broadcast_id, action, actor_super_admin_id)
  values (p_broadcast_id, 'deactivated', v_actor);
end
$$;

-- Stores the publisher's name, logo and cover as given (null clears a value).
create or replace function public.platform_broadcast_update_profile(p_display_name text,
                                                                    p_logo_path text,
                                                                    p_banner_path text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.broadcast_staff_actor();
  v_name text := nullif(btrim(coalesce(p_display_name, '')), '');
begin
  if length(v_name) > 120 then
    raise exception 'The publisher name holds at most 120 characters.' using errcode = 'PT400';
  end if;
  if p_logo_path is not null then
    perform kelmar.broadcast_stored_image(p_logo_path, 'profile/logo');
  end if;
  if p_banner_path is not null then
    perform kelmar.broadcast_stored_image(p_banner_path, 'profile/banner');
  end if;
  insert into public.platform_broadcast_profile (id, display_name, logo_path, banner_path)
  values (true, v_name, p_logo_path, p_banner_path)
  on conflict (id) do update set display_name = excluded.display_name,
    logo_path = excluded.logo_path, banner_path = excluded.banner_path, updated_at = now();
  insert into public.platform_broadcast_audit_log (broadcast_id, action, actor_super_admin_id)
  values (null, 'profile_updated', v_actor);
end
$$;

-- The answers to each active broadcast over all its deliveries.
create or replace function public.platform_broadcast_admin_summary()
returns table (broadcast_id uuid, reaction_count integer, comment_count integer,
               share_count integer)
language plpgsql stable security definer set search_path = '' as $$
begin
  perform kelmar.broadcast_staff_actor();
  return query
  select b.id,
         (select count(*)::integer from public.platform_broadcast_reactions r
          join public.platform_broadcast_deliveries d on d.id = r.delivery_id
          where d.broadcast_id = b.id),
         (select count(*)::integer from public.platform_broadcast_comments c
          join public.platform_broadcast_deliveries d on d.id = c.delivery_id
          where d.broadcast_id = b.id and c.deleted_at is null),
         (select count(*)::integer from public.platform_broadcast_shares s
          join public.platform_broadcast_deliveries d on d.id = s.delivery_id
          where d.broadcast_id = b.id and s.deleted_at is null)
  from public.platform_broadcast_posts b
  where b.deleted_at is null;
end
$$;

-- The discussion under a broadcast across every association: each thread's opening comment,
-- then its replies, oldest first.
create or replace function public.platform_broadcast_admin_comments(p_broadcast_id uuid)
returns table (id uuid, parent_comment_id uuid, first_name text, last_name text,
               avatar_url text, body text, association_name text, created_at timestamptz)
language plpgsql stable security definer set search_path = '' as $$
begin
  perform kelmar.broadcast_staff_actor();
  return query
  select c.id, c.parent_comment_id, u.first_name, u.last_name, u.avatar_url, c.body, a.name,
         c.created_at
  from public.platform_broadcast_comments c
  join public.platform_broadcast_deliveries d on d.id = c.delivery_id
  join public.associations a on a.id = d.association_id
  left join public.users u on u.id = c.author_user_id
  left join public.platform_broadcast_comments p
    on p.id = c.parent_comment_id and p.deleted_at is null
  where d.broadcast_id = p_broadcast_id and c.deleted_at is null
    and (c.parent_comment_id is null or p.id is not null)
  order by coalesce(p.created_at, c.created_at), coalesce(p.id, c.id),
           c.parent_comment_id nulls first, c.created_at, c.id;
end
$$;

revoke execute on function public.platform_broadcast_create(text, jsonb),
  public.platform_broadcast_update(uuid, text, jsonb), public.platform_broadcast_delete(uuid),
  public.platform_broadcast_update_profile(text, text, text),
  public.platform_broadcast_admin_summary(), public.platform_broadcast_admin_comments(uuid)
  from public;
grant execute on function public.platform_broadcast_create(text, jsonb),
  public.platform_broadcast_update(uuid, text, jsonb), public.platform_broadcast_delete(uuid),
  public.platform_broadcast_update_profile(text, text, text),
  public.platform_broadcast_admin_summary(), public.platform_broadcast_admin_comments(uuid)
  to authenticated, service_role;
